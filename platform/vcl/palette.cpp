/*
 * Keeps one program-wide list of component factories, which registration fills and the page
 * listing and creation by name search from the front.
 */
#include "platform/vcl/palette.h"


namespace vcl {
namespace {
struct Entry {
    std::string page;
    std::string className;
    ComponentFactory make;
};
std::vector<Entry>& Palette()
{
    // Built on first use, so a registration made during static initialisation finds it ready.
    static std::vector<Entry> entries;
    return entries;
}
} // namespace

void RegisterComponent(const std::string& page, const std::string& className, ComponentFactory make)
{
    // Registering a class again replaces its page and factory but keeps its place in the order.
    for (Entry& e : Palette())
        if (e.className == className) {
            e.page = page;
            e.make = std::move(make);
            return;
        }
    Palette().push_back({page, className, std::move(make)});
}

std::vector<std::string> PaletteClasses(const std::string& page)
{
    std::vector<std::string> names;
    for (const Entry& e : Palette())
        if (e.page == page) names.push_back(e.className);
    return names;
}

TControl* CreateComponent(const std::string& className, QWidget* parent)
{
    for (const Entry& e : Palette())
        if (e.className == className) return e.make(parent);
    return nullptr;
}

} // namespace vcl
