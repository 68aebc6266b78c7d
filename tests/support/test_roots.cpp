/*
 * Builds the temporary folder tree a test runs on and points five environment variables into it,
 * keeping their old values for the destructor to put back. The tree belongs to a TempDir member,
 * so it is deleted only after the variables are restored. The file helpers share no state with
 * either class.
 */
#include "support/test_roots.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace halverd::test {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix)
{
    std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's in place, so tmpl holds the real path
    // afterwards.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Read-only files and folders must not keep the tree alive.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Runs before the increment enters a folder, so one closed to its owner can still be
        // walked. Links are passed over because permissions would follow them to their targets.
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

TestRoots::TestRoots(const std::string& computerName)
{
    const std::pair<const char*, std::string> vars[] = {
        {"HALVERD_HOME", home()},
        {"HALVERD_MACHINE", machine()},
        {"HALVERD_RUNTIME", runtime()},
        {"HALVERD_COMPUTERNAME", computerName},
        {"HALVERD_NET", dir_ / "net"},
    };
    int i = 0;
    for (const auto& [name, value] : vars) {
        const char* old = std::getenv(name);
        // Copied before setenv, which may invalidate old; had tells an unset variable from an
        // empty one. saved_ has exactly five slots, one for each entry of vars.
        saved_[i++] = {name, old != nullptr, old ? old : ""};
        setenv(name, value.c_str(), 1);
    }
    for (const auto& d : {home(), machine(), runtime(), scratch(), dir_ / "net"})
        fs::create_directories(d);
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
}

TestRoots::~TestRoots()
{
    for (const auto& s : saved_) {
        if (s.had)
            setenv(s.name.c_str(), s.value.c_str(), 1);
        else
            unsetenv(s.name.c_str());
    }
}

bool WriteFile(const std::string& hostPath, const std::string& bytes)
{
    std::error_code ec;
    fs::create_directories(fs::path(hostPath).parent_path(), ec);
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string FileTail(const std::string& hostPath, std::size_t maxBytes)
{
    std::string text = ReadFile(hostPath);
    // With maxBytes 6000, a 6500-byte file loses its first 500 bytes; the dots come on top of the
    // limit.
    if (text.size() > maxBytes)
        text = "...\n" + text.substr(text.size() - maxBytes);
    return "--- " + hostPath + "\n" + text + "\n";
}

std::string SourceDir() { return HALVERD_TEST_SOURCE_DIR; }

std::string BinaryDir() { return HALVERD_TEST_BINARY_DIR; }

} // namespace halverd::test
