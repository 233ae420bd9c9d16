#pragma once
// What the CAD exchange layer lends the layers under it. The rolling model asks for an outside
// mesh through a hook of its own (it lies below this layer); the start-up installs the readers
// here once, before any plan is opened.

// Installs the STL reader as the initial contact's outside-mesh reader.
void InstallExchangeHooks();
