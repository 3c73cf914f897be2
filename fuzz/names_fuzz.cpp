// Property: for every name and suffix, remove_suffix cuts the suffix off exactly
// when the name ends with it byte for byte and at least one byte lies before
// it, as a backward walk over both strings decides; base_name is ".DSC" removed
// and then ".DTA", once each, so the argument is always the base name followed
// by "", ".DSC", ".DTA" or ".DTA.DSC", and the directory part is never lost.
//
// Input: the suffix, a line feed, then the name; without a line feed the whole
// input is the name and the suffix is ".DSC".
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "names.h"

namespace {

// The suffix rule as a walk from the last bytes backwards.
std::string without_suffix(const std::string& name, const std::string& suffix)
{
    std::size_t i = name.size();
    std::size_t j = suffix.size();
    while (i > 0 && j > 0 && name[i - 1] == suffix[j - 1]) {
        --i;
        --j;
    }
    return j == 0 && i > 0 ? name.substr(0, i) : name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t feed = input.find('\n');
    const std::string suffix = feed == std::string::npos ? ".DSC" : input.substr(0, feed);
    const std::string name = feed == std::string::npos ? input : input.substr(feed + 1);

    std::string cut = name;
    remove_suffix(cut, suffix);
    FUZZ_CHECK(cut == without_suffix(name, suffix));

    const std::string base = base_name(name);
    FUZZ_CHECK(base == without_suffix(without_suffix(name, ".DSC"), ".DTA"));
    FUZZ_CHECK(name.compare(0, base.size(), base) == 0);
    const std::string_view tail = std::string_view(name).substr(base.size());
    FUZZ_CHECK(tail.empty() || tail == ".DSC" || tail == ".DTA" || tail == ".DTA.DSC");
    FUZZ_CHECK(base.empty() == name.empty());
    return 0;
}
