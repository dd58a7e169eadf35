#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace orv
{
/** One line of a menu as plain data: an item that carries its own action, a
    submenu, a section header or a separator. Menus are built as these and
    only turned into a juce::PopupMenu to be shown, so that a test can open
    any item by its labels, and no item needs an ID of its own. */
struct MenuEntry
{
    enum class Kind
    {
        Item,
        Submenu,
        Header,
        Separator,
    };

    Kind kind = Kind::Item;
    juce::String label;
    std::function<void()> action; // items
    bool enabled = true;
    bool ticked = false;
    std::vector<MenuEntry> children; // submenus

    static MenuEntry item(juce::String label, std::function<void()> action, bool ticked = false);
    /** An item shown greyed out, which does nothing. */
    static MenuEntry note(juce::String label);
    static MenuEntry submenu(juce::String label, std::vector<MenuEntry> children);
    static MenuEntry header(juce::String label);
    static MenuEntry separator();
};

using Menu = std::vector<MenuEntry>;

/** The entry at this path of labels (each submenu's, then the entry's own),
    or nullptr. */
const MenuEntry* findEntry(const Menu& menu, const juce::StringArray& path);

/** Calls `visit` for every item, in menu order, with its path of labels. */
void forEachItem(const Menu& menu, const std::function<void(const juce::StringArray& path, const MenuEntry& item)>& visit);

/** The menu to show. Choosing an item runs its action after the menu has
    closed, on the message thread. */
juce::PopupMenu toPopupMenu(const Menu& menu);
} // namespace orv
