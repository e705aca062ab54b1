// The editing area's context menu: a plain edit field's commands with Qt's German texts for them.
#pragma once

#include <QMenu>
#include <memory>

namespace platform {

class TMemo;

// The menu for the memo as it is now; the caller shows it.
std::unique_ptr<QMenu> CreateMemoContextMenu(TMemo &memo);

} // namespace platform
