// ExecuteDLL returning a text, which the player would call as returning nothing.
#include "quorin_plugin.h"

QUORIN_EXPORT const char* ExecuteDLL(const char* /*method*/) {
    return "";
}
