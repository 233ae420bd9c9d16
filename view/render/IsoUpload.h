#pragma once
// The renderer's hook into the GL side of the iso-colour tile store: each pass state hands the
// store the chance to upload its pending tiles after the pass's program is bound. Until a store
// registers itself there is nothing to upload. UI thread only.

class CGLIsoUpload {
public:
    virtual void Upload() = 0;

protected:
    ~CGLIsoUpload() = default; // owned by the store, never deleted through the hook
};

// The registered hook, or null.
CGLIsoUpload* GetGLIsoUpload();
void SetGLIsoUpload(CGLIsoUpload* hook);
