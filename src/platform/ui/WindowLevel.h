#pragma once
// Window levels: windows of a higher level are always in front of those of a
// lower one; within a level the most recently ordered front is in front.

namespace platform::ui::WindowLevel {

inline constexpr int Normal = 0;
inline constexpr int Floating = 3;
inline constexpr int ModalPanel = 8;
inline constexpr int MainMenu = 24;
inline constexpr int Status = 25;
inline constexpr int PopUpMenu = 101;
inline constexpr int ScreenSaver = 1000;

}  // namespace platform::ui::WindowLevel
