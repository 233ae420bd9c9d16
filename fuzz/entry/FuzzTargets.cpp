// The libFuzzer entry of tolmir_fuzz: picks the registered target named by the program's own
// name (fuzz_<name>) and hands it every input.

#include "../FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, FuzzEntry>& Targets()
{
    // Built on the first call, so registrations that run during static initialization of other
    // source files find a constructed map, whatever their order.
    static std::map<std::string, FuzzEntry> targets;
    return targets;
}

FuzzEntry g_entry = nullptr;

} // namespace

bool RegisterFuzzTarget(const char* name, FuzzEntry entry)
{
    // emplace keeps the first entry if a name is registered twice.
    Targets().emplace(name, entry);
    return true;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* self = (argc && *argc > 0) ? (*argv)[0] : "";
    const char* slash = std::strrchr(self, '/');
    std::string name = slash ? slash + 1 : self;
    constexpr std::string_view kPrefix = "fuzz_";
    // Only a leading prefix is cut: /out/fuzz_knots and plain knots both select "knots".
    if (name.compare(0, kPrefix.size(), kPrefix) == 0)
        name.erase(0, kPrefix.size());
    const auto it = Targets().find(name);
    if (it == Targets().end()) {
        std::fprintf(stderr, "%s: start this program as fuzz_<target>; the targets are:\n", self);
        for (const auto& [known, entry] : Targets())
            std::fprintf(stderr, "  fuzz_%s\n", known.c_str());
        std::exit(2);
    }
    // libFuzzer calls this function once before any input, so g_entry is set by the time
    // LLVMFuzzerTestOneInput calls through it unchecked.
    g_entry = it->second;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return g_entry(data, size);
}
