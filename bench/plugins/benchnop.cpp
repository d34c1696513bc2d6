// A plug-in that does nothing: the frame benchmark times the player around it. Every export
// returns at once, so what a frame costs beyond these calls is the player's own work.
#include "quorin_plugin.h"

QUORIN_EXPORT void InitDLL(const char* /*handle*/) {}
QUORIN_EXPORT void ExecuteDLL(const char* /*method*/) {}
QUORIN_EXPORT void FreeDLL(const char* /*unused*/) {}
QUORIN_EXPORT void setTimeDLL(const char* /*milliseconds*/) {}
QUORIN_EXPORT void getBlockInfo(const char* /*info*/) {}
QUORIN_EXPORT void tick(const char* /*argument*/) {}
