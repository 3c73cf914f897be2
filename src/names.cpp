#include "names.h"

void remove_suffix(std::string& name, std::string_view suffix)
{
    if (name.size() > suffix.size() &&
        std::string_view(name).substr(name.size() - suffix.size()) == suffix)
        name.resize(name.size() - suffix.size());
}

std::string base_name(std::string argument)
{
    remove_suffix(argument, ".DSC");
    remove_suffix(argument, ".DTA");
    return argument;
}

std::string lower_case_base_name(std::string base)
{
    remove_suffix(base, ".dsc");
    remove_suffix(base, ".dta");
    return base;
}
