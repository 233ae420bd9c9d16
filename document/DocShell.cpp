#include "document/DocShell.h"

#include "exchange/CadImport.h"

#include <atomic>

namespace {
std::atomic<IDocumentShell*> g_shell {nullptr};
}

void SetDocumentShell(IDocumentShell* shell)
{
    g_shell.store(shell);
    // The CAD import waits by pumping the shell's messages and shows a failed STEP read there.
    if (shell)
        SetCadImportHooks([] {
            IDocumentShell* s = GetDocumentShell();
            return s && s->PumpWaitingMessages();
        },
                          [](const CString& text) {
                              if (IDocumentShell* s = GetDocumentShell())
                                  s->ShowMessage(text, true);
                          });
    else
        SetCadImportHooks({}, {});
}

IDocumentShell* GetDocumentShell()
{
    return g_shell.load();
}
