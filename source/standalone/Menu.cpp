/*
 * Builds menus as plain trees of entries, searches and walks them by label, and converts them into
 * a juce::PopupMenu. The factory functions fill just the fields their kind needs and leave the
 * rest at their defaults, and lookup, walk and conversion then branch on the kind. Headers and
 * separators matter for display only: lookup and walk pass over them. No state is kept between
 * calls.
 */
#include "Menu.h"

#include <algorithm>

namespace orv
{
MenuEntry MenuEntry::item(juce::String label, std::function<void()> action, bool ticked)
{
    MenuEntry entry;
    entry.label = std::move(label);
    entry.action = std::move(action);
    entry.ticked = ticked;
    return entry;
}

// The kind stays Item, so findEntry() and forEachItem() still reach a note. Its action is empty,
// so test it before calling it.
MenuEntry MenuEntry::note(juce::String label)
{
    MenuEntry entry;
    entry.label = std::move(label);
    entry.enabled = false;
    return entry;
}

MenuEntry MenuEntry::submenu(juce::String label, std::vector<MenuEntry> children)
{
    MenuEntry entry;
    entry.kind = Kind::Submenu;
    entry.label = std::move(label);
    entry.children = std::move(children);
    return entry;
}

MenuEntry MenuEntry::header(juce::String label)
{
    MenuEntry entry;
    entry.kind = Kind::Header;
    entry.label = std::move(label);
    return entry;
}

MenuEntry MenuEntry::separator()
{
    MenuEntry entry;
    entry.kind = Kind::Separator;
    return entry;
}

// Among equal labels on one level the first wins, and an empty path gives nullptr. The result
// points into `menu`, so it is valid only while that menu lives unchanged.
const MenuEntry* findEntry(const Menu& menu, const juce::StringArray& path)
{
    const Menu* level = &menu;
    const MenuEntry* found = nullptr;
    for (const auto& label : path)
    {
        if (level == nullptr)
            return nullptr;
        const auto match = std::find_if(level->begin(), level->end(), [&](const MenuEntry& e) {
            return (e.kind == MenuEntry::Kind::Item || e.kind == MenuEntry::Kind::Submenu) && e.label == label;
        });
        if (match == level->end())
            return nullptr;
        found = &*match;
        // A plain item has no level below it, so a path that goes on past one fails on the next
        // turn.
        level = found->kind == MenuEntry::Kind::Submenu ? &found->children : nullptr;
    }
    return found;
}

namespace
{
void visitItems(const Menu& menu, juce::StringArray& path,
                const std::function<void(const juce::StringArray&, const MenuEntry&)>& visit)
{
    for (const auto& entry : menu)
    {
        if (entry.kind != MenuEntry::Kind::Item && entry.kind != MenuEntry::Kind::Submenu)
            continue;
        // One array serves the whole recursion: the label added here must come off again below, or
        // later siblings would get it in their paths.
        path.add(entry.label);
        if (entry.kind == MenuEntry::Kind::Submenu)
            visitItems(entry.children, path, visit);
        else
            visit(path, entry);
        path.remove(path.size() - 1);
    }
}
} // namespace

void forEachItem(const Menu& menu, const std::function<void(const juce::StringArray&, const MenuEntry&)>& visit)
{
    juce::StringArray path;
    visitItems(menu, path, visit);
}

juce::PopupMenu toPopupMenu(const Menu& menu)
{
    juce::PopupMenu popup;
    for (const auto& entry : menu)
        switch (entry.kind)
        {
            case MenuEntry::Kind::Item:
                // An item without an action is greyed out even if `enabled` is true.
                popup.addItem(entry.label, entry.enabled && entry.action != nullptr, entry.ticked, entry.action);
                break;
            case MenuEntry::Kind::Submenu:
                popup.addSubMenu(entry.label, toPopupMenu(entry.children), entry.enabled);
                break;
            case MenuEntry::Kind::Header: popup.addSectionHeader(entry.label); break;
            case MenuEntry::Kind::Separator: popup.addSeparator(); break;
        }
    return popup;
}
} // namespace orv
