#pragma once
// The answers of modal sessions, alerts and sheets.

namespace platform::ui::ModalResponse {

inline constexpr long Cancel = 0;
inline constexpr long OK = 1;
inline constexpr long Stop = -1000;
inline constexpr long Abort = -1001;
inline constexpr long Continue = -1002;
// An alert's buttons answer 1000, 1001, 1002, ... in the order they were added.
inline constexpr long AlertFirstButton = 1000;
inline constexpr long AlertSecondButton = 1001;
inline constexpr long AlertThirdButton = 1002;

}  // namespace platform::ui::ModalResponse
