/*
 * Builds the name=value, text and search functions of TStrings on the virtual Get, Put, Insert,
 * Delete and Clear, so a kind of list has to supply little more than its storage. TStringList
 * keeps lines and their object pointers together in one vector. While sorted_ is set, Insert and
 * Put keep that vector in the order of Compare, on which the halving in Find depends. Loading and
 * saving go through SetText and Text.
 */
#include "platform/vcl/core/stringlist.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/codepage.h"

namespace vcl {

// Letters are folded to upper case, which decides where other characters sort: "a_" comes after
// "ab", because '_' is 0x5F and 'B' is 0x42. When one string is the start of the other, the
// shorter comes first.
int CompareTextAnsi(const std::string& a, const std::string& b)
{
    size_t i = 0;
    size_t n = std::min(a.size(), b.size());
    while (i < n) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        // A lead byte whose trail byte lies beyond the shorter length falls through and compares
        // as a single byte.
        if (platform::IsLeadByte(ca) && i + 1 < n) {
            // A double-byte character compares as it stands: its trail byte may look
            // like an ASCII letter.
            unsigned char ta = static_cast<unsigned char>(a[i + 1]);
            unsigned char tb = static_cast<unsigned char>(b[i + 1]);
            if (ca != cb) return ca < cb ? -1 : 1;
            if (ta != tb) return ta < tb ? -1 : 1;
            i += 2;
            continue;
        }
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int TStrings::Add(const std::string& text)
{
    Insert(Count(), text);
    return Count() - 1;
}

int TStrings::AddObject(const std::string& text, void* object)
{
    int index = Add(text);
    PutObject(index, object);
    return index;
}

int TStrings::IndexOf(const std::string& text) const
{
    for (int i = 0; i < Count(); ++i)
        if (CompareTextAnsi(Get(i), text) == 0) return i;
    return -1;
}

int TStrings::IndexOfName(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i) {
        std::string line = Get(i);
        size_t eq = line.find('=');
        // Lines without '=' are passed over. The name ends at the first '=', so "a=b=c" has the
        // name a and the value b=c.
        if (eq != std::string::npos && CompareTextAnsi(line.substr(0, eq), name) == 0) return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& name) const
{
    int i = IndexOfName(name);
    // A missing name and an empty value both read as an empty string; IndexOfName tells them
    // apart.
    if (i < 0) return {};
    std::string line = Get(i);
    return line.substr(line.find('=') + 1);
}

void TStrings::SetValues(const std::string& name, const std::string& value)
{
    int i = IndexOfName(name);
    // An empty value means removal, so no line such as "name=" is stored from here.
    if (value.empty()) {
        if (i >= 0) Delete(i);
    } else if (i >= 0) {
        // Replaces the whole line, so the name takes on the caller's spelling as well.
        Put(i, name + "=" + value);
    } else {
        Add(name + "=" + value);
    }
}

std::string TStrings::Text() const
{
    std::string text;
    for (int i = 0; i < Count(); ++i) text += Get(i) + "\r\n";
    return text;
}

void TStrings::SetText(const std::string& text)
{
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, end - start));
        // CR LF counts as one break, so "a\r\n\nb" becomes a, an empty line and b. A break at the
        // very end adds no empty line, which lets the output of Text() be read back without
        // gaining one.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

void TStrings::Assign(const std::vector<std::string>& lines)
{
    Clear();
    for (const auto& line : lines) Add(line);
}

void TStrings::Assign(const TStrings& other)
{
    // Clear() would otherwise empty the source before it is copied.
    if (&other == this) return;
    Clear();
    for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetObject(i));
}

std::vector<std::string> TStrings::ToVector() const
{
    std::vector<std::string> lines;
    for (int i = 0; i < Count(); ++i) lines.push_back(Get(i));
    return lines;
}

std::string TStringList::Get(int index) const
{
    // An index out of range reads as an empty line, and Put, Delete and PutObject ignore one, so
    // callers get no exception.
    if (index < 0 || index >= Count()) return {};
    return items_[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& text)
{
    if (index < 0 || index >= Count()) return;
    items_[static_cast<size_t>(index)].text = text;
    // The line may move together with its object, so index need not refer to it afterwards.
    if (sorted_) Sort();
}

void TStringList::Insert(int index, const std::string& text)
{
    // A sorted list ignores index and picks the place itself.
    if (sorted_) {
        AddSorted(text);
        return;
    }
    // Clamped, so -3 inserts at the front and an index past the end appends.
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, Item{text, nullptr});
}

int TStringList::AddSorted(const std::string& text)
{
    int at = 0;
    // Find sets at even when nothing matches. Both dupIgnore and dupError refuse the line here,
    // while dupAccept puts it ahead of its equals.
    if (Find(text, at) && duplicates_ != dupAccept) return -1;
    items_.insert(items_.begin() + at, Item{text, nullptr});
    return at;
}

void TStringList::Delete(int index)
{
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
}

void* TStringList::GetObject(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, void* object)
{
    if (index < 0 || index >= Count()) return;
    items_[static_cast<size_t>(index)].object = object;
}

int TStringList::Compare(const std::string& a, const std::string& b) const
{
    // Case-sensitive order goes by byte value, so "B" comes before "a".
    if (caseSensitive_) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return CompareTextAnsi(a, b);
}

bool TStringList::Find(const std::string& text, int& index) const
{
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = Compare(items_[static_cast<size_t>(mid)].text, text);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // Going left on a match too makes lo end at the first of several equal lines, or at
            // the insertion place when there is none. In a, b, b, c a search for b tries index 1,
            // then 0, and ends with lo at 1.
            hi = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = lo;
    return found;
}

int TStringList::IndexOf(const std::string& text) const
{
    if (!sorted_) {
        for (int i = 0; i < Count(); ++i)
            if (Compare(items_[static_cast<size_t>(i)].text, text) == 0) return i;
        return -1;
    }
    int at = 0;
    return Find(text, at) ? at : -1;
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted && !sorted_) {
        sorted_ = true;
        Sort();
    }
    // Turning sorting off leaves the lines in their present order.
    sorted_ = sorted;
}

void TStringList::Sort()
{
    // Stable, so equal lines keep their relative order. Whole items move, so objects stay with
    // their text.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.text, b.text) < 0; });
}

bool TStringList::LoadFromFile(const std::string& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    // A file that can't be opened leaves the list as it was; an empty one clears it and counts as
    // loaded.
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    SetText(all.str());
    return true;
}

bool TStringList::SaveToFile(const std::string& hostPath) const
{
    // Binary, so that the CR LF written by Text() isn't translated.
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << Text();
    return static_cast<bool>(out);
}

} // namespace vcl
