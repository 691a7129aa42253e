/*
 * Builds an untitled menu tied for life to one button.
 */
#include "app/panes/PelwickButtonMenu.h"

PelwickButtonMenu::PelwickButtonMenu(PelwickNavigateButton associatedNavigateItem)
    : platform::ui::Menu(std::string()), associatedNavigateItem_(associatedNavigateItem) {}
