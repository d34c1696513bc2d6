/* setTimeDLL taking a number, where the player hands every entry a text. */
#include "quorin_plugin.h"

QUORIN_EXPORT void setTimeDLL(int milliseconds) {
    (void)milliseconds;
}
