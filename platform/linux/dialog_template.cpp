// Registry of dialog templates by resource id.
#include "platform/linux/dialog_template.h"

#include <cstdio>

namespace {

// Keeps a fixed table of template pointers, filled from the front and never emptied, which
// dialogFindTemplate searches by resource id. Registration refuses null, an id already present and
// a full table, each with a debug line. Only the pointer is stored, so a template must outlive its
// use through the registry.
constexpr int kMaxTemplates = 16;
// Zero-initialised before any dynamic initialiser runs, so parts may
// register their templates from static initialisers.
const DialogTemplate* registeredTemplates[kMaxTemplates];

}  // namespace

bool dialogRegisterTemplate(const DialogTemplate* dialogTemplate)
{
    char line[128];
    if (!dialogTemplate) {
        OutputDebugStringA("dialogRegisterTemplate: no template\n");
        return false;
    }
    // Checking for duplicates first keeps ids unique, so the order of registration cannot change
    // what a lookup returns.
    if (dialogFindTemplate(dialogTemplate->resourceId)) {
        std::snprintf(line, sizeof line, "dialogRegisterTemplate: dialog %d is already registered\n",
                      dialogTemplate->resourceId);
        OutputDebugStringA(line);
        return false;
    }
    for (const DialogTemplate*& slot : registeredTemplates) {
        if (!slot) {
            slot = dialogTemplate;
            return true;
        }
    }
    std::snprintf(line, sizeof line, "dialogRegisterTemplate: no room for dialog %d\n",
                  dialogTemplate->resourceId);
    OutputDebugStringA(line);
    return false;
}

const DialogTemplate* dialogFindTemplate(int resourceId)
{
    for (const DialogTemplate* t : registeredTemplates) {
        if (t && t->resourceId == resourceId)
            return t;
    }
    return nullptr;
}
