#pragma once
// TStrings, the list-of-lines interface of combo boxes, list boxes and memos, and
// TStringList, the free-standing list. Lines are bytes in the system code page.
#include <string>
#include <vector>

namespace vcl {

class TStrings {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& text) = 0;
    virtual void Insert(int index, const std::string& text) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual void* GetObject(int) const { return nullptr; }
    virtual void PutObject(int, void*) {}

    std::string operator[](int index) const { return Get(index); }
    int Add(const std::string& text);
    int AddObject(const std::string& text, void* object);
    // First line equal to text, ignoring ASCII case as the VCL does; -1 when none.
    virtual int IndexOf(const std::string& text) const;
    // "name=value" lines.
    std::string Values(const std::string& name) const;
    void SetValues(const std::string& name, const std::string& value);
    int IndexOfName(const std::string& name) const;
    // All lines joined with CR LF after each; SetText splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(const std::string& text);
    void Assign(const std::vector<std::string>& lines);
    void Assign(const TStrings& other);
    std::vector<std::string> ToVector() const;
    void BeginUpdate() {}
    void EndUpdate() {}
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(const std::vector<std::string>& lines) { Assign(lines); }

    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& text) override;
    void Insert(int index, const std::string& text) override;
    void Delete(int index) override;
    void Clear() override { items_.clear(); }
    void* GetObject(int index) const override;
    void PutObject(int index, void* object) override;
    int IndexOf(const std::string& text) const override;

    // A sorted list keeps its order on Add (Insert is refused) and finds by halving.
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates d) { duplicates_ = d; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool on) { caseSensitive_ = on; }
    void Sort();
    // Sorted insertion: the index of the line, or -1 when a duplicate was refused.
    int AddSorted(const std::string& text);

    bool LoadFromFile(const std::string& hostPath);
    bool SaveToFile(const std::string& hostPath) const;

private:
    struct Item { std::string text; void* object = nullptr; };
    int Compare(const std::string& a, const std::string& b) const;
    bool Find(const std::string& text, int& index) const;
    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    TDuplicates duplicates_ = dupIgnore;
};

// Compares ignoring ASCII case, stepping over double-byte characters whole.
int CompareTextAnsi(const std::string& a, const std::string& b);

} // namespace vcl
