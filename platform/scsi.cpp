#include "platform/scsi.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drives.h"
#include "platform/roots.h"
#include "platform/scsi_client.h"
#include "platform/scsi_enumkeys.h"
#include "platform/scsi_sg.h"
#include "platform/sysinfo.h"

namespace platform::scsi {

namespace {

constexpr int kMaxAdapter = 7;

std::mutex& StateLock()
{
    static std::mutex lock;
    return lock;
}

// Letters assigned by address; the rest follow the default rule.
std::map<int, char>& AssignedLetters()
{
    static std::map<int, char> letters;
    return letters;
}

std::vector<Backend*>* installed = nullptr;

// Moves on whenever the back-ends in use or the letters assigned here change.
std::atomic<unsigned> placementGeneration{0};

// The devices as last placed, what they were placed from and when (wall clock, ns).
struct Placed {
    std::string from;
    std::int64_t madeAt = 0;
    std::vector<Device> devices;
};

Placed& Kept()
{
    static Placed placed;
    return placed;
}

// The devices the requests of a run take, and what they hold for: the roots and
// platform, the back-ends and letters of this program; none after a failed request.
struct RequestView {
    bool valid = false;
    std::string roots;
    unsigned generation = 0;
    std::vector<Device> devices;
};

RequestView& Requests()
{
    static RequestView view;
    return view;
}

std::atomic<bool> requestFailed{false};

// A file changed this close to a placement may have changed again within the same
// tick of the file system's clock, unseen: such a placement is not kept.
constexpr std::int64_t kUnsureNs = 100'000'000;

std::int64_t WallNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A file's identity and last change; "none" when it is not there.
std::string FileStamp(const std::string& path, std::int64_t& changedAt)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return path + ":none";
    std::int64_t at = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    std::int64_t ct = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    changedAt = std::max({changedAt, at, ct});
    return path + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(at) +
           ":" + std::to_string(ct);
}

std::vector<Backend*> DefaultBackends()
{
    static SgBackend sg("/sys", "/dev");
    static AdapterClient adapter;
    return {&sg, &adapter};
}

std::string Field(const std::array<std::uint8_t, kInquirySize>& inquiry, std::size_t from, std::size_t count)
{
    std::string text;
    for (std::size_t i = from; i < from + count; ++i)
        text += static_cast<char>(inquiry[i]);
    return text;
}

// The placement table, shared by every program of the session in the runtime
// folder: once a device has an address and a letter it keeps them while the
// session lasts, also while it is away, so that no other drive ever takes them
// over. One line per entry: "%03X %c identity" (address, letter or '-'); an
// adapter of its own is "A%02X - adapter:identifier".
struct Entry {
    int address = 0;         // or the adapter, for an adapter entry
    bool adapter = false;
    char letter = 0;
    std::string identity;
};

std::string TablePath() { return RuntimeRoot() + "/scsi-placement"; }

std::vector<Entry> ReadTable(int fd)
{
    std::vector<Entry> entries;
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            break;
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        Entry e;
        unsigned value = 0;
        char letter = 0;
        int used = 0;
        if (line.size() > 6 && line[0] == 'A' && std::sscanf(line.c_str(), "A%02X %c %n", &value, &letter, &used) == 2) {
            e.adapter = true;
        } else if (std::sscanf(line.c_str(), "%03X %c %n", &value, &letter, &used) != 2) {
            continue;
        }
        if (used <= 0 || value > 0x7FF)
            continue;
        e.address = static_cast<int>(value);
        e.letter = (letter >= 'D' && letter <= 'Y') ? letter : 0;
        e.identity = line.substr(static_cast<std::size_t>(used));
        entries.push_back(e);
    }
    return entries;
}

std::string TableText(const std::vector<Entry>& entries)
{
    std::string text;
    char line[32];
    for (auto& e : entries) {
        if (e.adapter)
            std::snprintf(line, sizeof line, "A%02X - ", e.address);
        else
            std::snprintf(line, sizeof line, "%03X %c ", e.address, e.letter ? e.letter : '-');
        text += line + e.identity + "\n";
    }
    return text;
}

void WriteTable(int fd, const std::string& text)
{
    if (::ftruncate(fd, 0) == 0) {
        ::lseek(fd, 0, SEEK_SET);
        ssize_t ignored = ::write(fd, text.data(), text.size());
        (void)ignored;
    }
}

std::string Identity(Backend* backend, const BackendDevice& d)
{
    std::string id = backend->Identifier() + "/" + d.key + "/";
    for (std::size_t i = 8; i < 32; ++i)
        id += (d.inquiry[i] >= 0x20 && d.inquiry[i] < 0x7F) ? static_cast<char>(d.inquiry[i]) : '.';
    return id;
}

// Places for real drives, in the order they are handed out.
std::vector<int> RealSlots()
{
    std::vector<int> slots = {0x000, 0x010, 0x100, 0x110};
    for (int adapter = 2; adapter <= kMaxAdapter; ++adapter)
        for (int target = 0; target < 8; ++target)
            slots.push_back(adapter << 8 | target << 4);
    return slots;
}

// Adds entries for devices the table does not know yet. False when there is no
// room left (the caller then forgets the devices that are away and tries again).
bool PlaceNew(std::vector<Entry>& table, const std::vector<std::pair<std::string, BackendDevice>>& real,
              const std::vector<std::pair<std::string, std::vector<BackendDevice>>>& adapters)
{
    auto known = [&](const std::string& identity, bool adapter) {
        for (auto& e : table)
            if (e.adapter == adapter && e.identity == identity)
                return true;
        return false;
    };
    auto adapterUsed = [&](int adapter) {
        for (auto& e : table)
            if ((e.adapter && e.address == adapter) || (!e.adapter && (e.address >> 8) == adapter))
                return true;
        return false;
    };
    auto addressUsed = [&](int address) {
        for (auto& e : table)
            if ((e.adapter && e.address == (address >> 8)) || (!e.adapter && e.address == address))
                return true;
        return false;
    };
    for (auto& [identity, d] : real) {
        if (known(identity, false))
            continue;
        int place = -1;
        for (int slot : RealSlots())
            if (!addressUsed(slot)) {
                place = slot;
                break;
            }
        if (place < 0)
            return false;
        table.push_back({place, false, 0, identity});
    }
    for (auto& [identity, devices] : adapters) {
        if (known(identity, true))
            continue;
        int place = -1;
        for (int adapter = 2; adapter <= kMaxAdapter && place < 0; ++adapter)
            if (!adapterUsed(adapter))
                place = adapter;
        if (place < 0)
            return false;
        table.push_back({place, true, 0, identity});
    }
    return true;
}

// Letters for CD devices that have none yet, from D: on; a letter once given is
// not given to another device.
void GiveLetters(std::vector<Entry>& table, const std::vector<Device>& present)
{
    bool taken[26] = {};
    taken['C' - 'A'] = taken['Z' - 'A'] = true;   // the system drive and the host root
    // Letters the drive table gives to other kinds of drives stay theirs.
    for (auto& drive : ListDrives())
        if (drive.letter >= 'A' && drive.letter <= 'Z' && drive.type != DRIVE_CDROM)
            taken[drive.letter - 'A'] = true;
    for (auto& e : table)
        if (e.letter)
            taken[e.letter - 'A'] = true;
    for (auto& d : present) {
        if ((d.inquiry[0] & 0x1F) != 5)
            continue;
        for (auto& e : table) {
            if (e.adapter || e.letter || e.identity != d.key)
                continue;
            for (char c = 'D'; c <= 'Y'; ++c)
                if (!taken[c - 'A']) {
                    e.letter = c;
                    taken[c - 'A'] = true;
                    break;
                }
        }
    }
}
} // namespace

std::string Device::Vendor() const { return Field(inquiry, 8, 8); }
std::string Device::Product() const { return Field(inquiry, 16, 16); }

std::vector<Backend*> Backends()
{
    std::lock_guard g(StateLock());
    if (installed)
        return *installed;
    return DefaultBackends();
}

ScopedBackends::ScopedBackends(std::vector<Backend*> backends)
{
    std::lock_guard g(StateLock());
    delete installed;
    installed = new std::vector<Backend*>(std::move(backends));
    ++placementGeneration;
}

ScopedBackends::~ScopedBackends()
{
    std::lock_guard g(StateLock());
    delete installed;
    installed = nullptr;
    AssignedLetters().clear();
    ++placementGeneration;
}

namespace {

// Everything a placement is made from; false when a back-end cannot tell.
bool PlacementSource(const std::vector<Backend*>& backends, std::string& from, std::int64_t& changedAt)
{
    changedAt = 0;
    from = std::to_string(placementGeneration.load()) + (IsWin9xPlatform() ? "/9x|" : "/nt|");
    from += FileStamp(TablePath(), changedAt) + "|" + FileStamp(DriveTablePath(), changedAt) + "|";
    for (Backend* b : backends) {
        std::string stamp;
        if (!b->ListStamp(stamp))
            return false;
        char address[32];
        std::snprintf(address, sizeof address, "%p:", static_cast<void*>(b));
        from += address + stamp + "|";
    }
    return true;
}

std::vector<Device> PlaceDevices(const std::vector<Backend*>& backends);

} // namespace

std::vector<Device> Devices()
{
    const std::vector<Backend*> backends = Backends();
    const std::int64_t now = WallNs();
    std::string from;
    std::int64_t changedAt = 0;
    const bool known = PlacementSource(backends, from, changedAt);
    {
        std::lock_guard g(StateLock());
        const Placed& kept = Kept();
        if (known && kept.from == from && changedAt < kept.madeAt - kUnsureNs)
            return kept.devices;
    }
    std::vector<Device> devices = PlaceDevices(backends);
    std::lock_guard g(StateLock());
    Placed& kept = Kept();
    kept.from = known ? from : std::string();
    kept.madeAt = now;
    kept.devices = devices;
    return devices;
}

namespace {

std::vector<Device> PlaceDevices(const std::vector<Backend*>& backends)
{
    std::vector<std::pair<std::string, BackendDevice>> real;
    std::vector<Backend*> realBackends;
    std::vector<std::pair<std::string, std::vector<BackendDevice>>> adapters;
    std::vector<Backend*> adapterBackends;
    struct Listed { Backend* backend; BackendDevice device; std::string identity; };
    std::vector<Listed> listedReal;
    for (Backend* b : backends) {
        if (b->OwnAdapter()) {
            auto listed = b->List();
            if (!listed.empty()) {
                adapters.push_back({"adapter:" + b->Identifier(), listed});
                adapterBackends.push_back(b);
            }
            continue;
        }
        for (auto& d : b->List())
            listedReal.push_back({b, d, Identity(b, d)});
    }
    // New drives are placed in ascending sort-key order; ties keep the back-end order.
    std::stable_sort(listedReal.begin(), listedReal.end(),
                     [](const Listed& a, const Listed& b) { return a.device.sortKey < b.device.sortKey; });
    for (auto& l : listedReal)
        real.push_back({l.identity, l.device});

    std::vector<Entry> table;
    EnsureDirectory(RuntimeRoot());
    int fd = ::open(TablePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::flock(fd, LOCK_EX);
    if (fd >= 0)
        table = ReadTable(fd);
    const std::string before = TableText(table);
    if (!PlaceNew(table, real, adapters)) {
        // No room: forget what is away and place again.
        std::vector<Entry> kept;
        for (auto& e : table) {
            bool present = false;
            for (auto& r : real)
                present = present || (!e.adapter && r.first == e.identity);
            for (auto& a : adapters)
                present = present || (e.adapter && a.first == e.identity);
            if (present)
                kept.push_back(e);
        }
        table = kept;
        PlaceNew(table, real, adapters);
    }

    std::vector<Device> devices;
    for (auto& l : listedReal) {
        for (auto& e : table) {
            if (e.adapter || e.identity != l.identity)
                continue;
            Device d;
            d.adapter = e.address >> 8;
            d.target = e.address >> 4 & 0x0F;
            d.lun = e.address & 0x0F;
            d.backend = l.backend;
            d.key = l.identity;    // the table's name until letters are given
            d.inquiry = l.device.inquiry;
            devices.push_back(d);
        }
    }
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        for (auto& e : table) {
            if (!e.adapter || e.identity != adapters[i].first)
                continue;
            for (auto& bd : adapters[i].second) {
                if (bd.target > 7 || bd.lun > 7)
                    continue;
                Device d;
                d.adapter = e.address;
                d.target = bd.target;
                d.lun = bd.lun;
                d.backend = adapterBackends[i];
                d.key = adapters[i].first + "/" + bd.key;
                d.inquiry = bd.inquiry;
                devices.push_back(d);
            }
        }
    }
    // Devices of an adapter of its own get letters through an entry of their own.
    for (auto& d : devices) {
        if (!d.backend->OwnAdapter())
            continue;
        bool known = false;
        for (auto& e : table)
            known = known || (!e.adapter && e.identity == d.key);
        if (!known)
            table.push_back({d.Address(), false, 0, d.key});
    }
    GiveLetters(table, devices);
    for (auto& d : devices) {
        for (auto& e : table)
            if (!e.adapter && e.identity == d.key)
                d.letter = e.letter;
        // The back-end's own key again.
        if (d.backend->OwnAdapter())
            d.key = d.key.substr(d.key.rfind('/') + 1);
    }
    if (fd >= 0) {
        if (std::string after = TableText(table); after != before)
            WriteTable(fd, after);
        // Under the table's lock, so that no process writes an older view over a newer.
        UpdateEnumRecords(devices);
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }

    std::map<int, char> assigned;
    {
        std::lock_guard g(StateLock());
        assigned = AssignedLetters();
    }
    for (auto& d : devices) {
        if (!d.backend->OwnAdapter()) {
            for (auto& l : listedReal)
                if (l.identity == d.key)
                    d.key = l.device.key;
        }
    }
    // Letters assigned in this program win over the table's.
    for (auto& [address, letter] : assigned) {
        for (auto& d : devices)
            if (d.letter == letter && d.Address() != address)
                d.letter = 0;
        for (auto& d : devices)
            if (d.Address() == address)
                d.letter = letter;
    }
    std::sort(devices.begin(), devices.end(),
              [](const Device& a, const Device& b) { return a.Address() < b.Address(); });
    return devices;
}

} // namespace

namespace {

std::string RootsNow() { return RuntimeRoot() + "|" + DriveTablePath() + (IsWin9xPlatform() ? "|9x" : "|nt"); }

template <class Match>
bool FirstOf(const std::vector<Device>& devices, Match match, Device& out)
{
    for (const Device& d : devices)
        if (match(d)) {
            out = d;
            return true;
        }
    return false;
}

// What a request names its drive by: its address, or its letter in either case.
auto AtAddress(int address)
{
    return [address](const Device& d) { return d.Address() == (address & 0xFFF); };
}

auto WithLetter(char letter)
{
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    return [letter](const Device& d) { return d.letter && d.letter == letter; };
}

template <class Match>
bool FindForRequest(Match match, Device& out)
{
    const std::string roots = RootsNow();
    {
        std::lock_guard g(StateLock());
        RequestView& view = Requests();
        if (requestFailed.exchange(false))
            view.valid = false;
        if (view.valid && view.roots == roots && view.generation == placementGeneration.load() &&
            FirstOf(view.devices, match, out))
            return true;
    }
    const unsigned generation = placementGeneration.load();
    std::vector<Device> devices = Devices();
    const bool found = FirstOf(devices, match, out);
    std::lock_guard g(StateLock());
    RequestView& view = Requests();
    view.valid = true;
    view.roots = roots;
    view.generation = generation;
    view.devices = std::move(devices);
    return found;
}

} // namespace

bool FindRequestDevice(int address, Device& out) { return FindForRequest(AtAddress(address), out); }

bool FindRequestDeviceByLetter(char letter, Device& out) { return FindForRequest(WithLetter(letter), out); }

bool FindDevice(int address, Device& out) { return FirstOf(Devices(), AtAddress(address), out); }

bool FindDeviceByLetter(char letter, Device& out) { return FirstOf(Devices(), WithLetter(letter), out); }

int AdapterCount()
{
    int count = 0;
    for (auto& d : Devices())
        count = std::max(count, d.adapter + 1);
    return count;
}

std::string AdapterIdentifier(int adapter)
{
    for (auto& d : Devices()) {
        if (d.adapter != adapter)
            continue;
        if (d.backend->OwnAdapter())
            return d.backend->Identifier().substr(0, 16);
        // Placed real drives: the first two adapters are driven as ATAPI.
        return adapter < 2 ? "ATAPI" : "SCSI";
    }
    return "";
}

void AssignDriveLetter(char letter, int address)
{
    std::lock_guard g(StateLock());
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    auto& letters = AssignedLetters();
    for (auto it = letters.begin(); it != letters.end();) {
        if (it->first == (address & 0xFFF) || (letter && it->second == letter))
            it = letters.erase(it);
        else
            ++it;
    }
    if (letter)
        letters[address & 0xFFF] = letter;
    ++placementGeneration;
}

void ClearDriveLetters()
{
    std::lock_guard g(StateLock());
    AssignedLetters().clear();
    ++placementGeneration;
}

bool Execute(const Device& device, Request& request, Result& result)
{
    result = Result{};
    if (!device.backend) {
        result.error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (request.cdbLength == 0 || request.cdbLength > kMaxCdb || (request.length && !request.data)) {
        result.error = ERROR_INVALID_PARAMETER;
        return false;
    }
    bool ok = device.backend->Execute(device.key, request, result);
    if (!ok)
        requestFailed = true;
    if (!ok && result.error == ERROR_SUCCESS)
        result.error = ERROR_GEN_FAILURE;
    if (ok)
        result.error = ERROR_SUCCESS;
    result.senseLength = std::min<std::uint8_t>(result.senseLength, kMaxSense);
    result.transferred = std::min(result.transferred, request.length);
    return ok;
}

} // namespace platform::scsi
