/* Entry points and a listed method of the shapes the plug-in header declares. */
#include "quorin_plugin.h"

QUORIN_PLUGIN_VERSION()

QUORIN_EXPORT void InitDLL(const char* handle) {
    (void)handle;
}
QUORIN_EXPORT void ExecuteDLL(const char* method) {
    (void)method;
}
QUORIN_METHOD(draw) {
    (void)argument;
}
