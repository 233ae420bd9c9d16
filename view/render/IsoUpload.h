#pragma once
// The renderer's hook into the GL side of the iso-colour tile store: each pass state hands the
// store the chance to upload its pending tiles after the pass's program is bound. Until a store
// registers itself there is nothing to upload. UI thread only.
//
// The tiles themselves outlive the context (meshes keep their tile numbers); only the textures
// go with it. So the store hears when the shared context is deleted: its texture names are dead
// then (forget them, delete nothing), and the next context must receive every layer again.

class CGLIsoUpload {
public:
    virtual void Upload() = 0;
    virtual void ContextDeleted() = 0;

protected:
    ~CGLIsoUpload() = default; // owned by the store, never deleted through the hook
};

// The registered hook, or null.
CGLIsoUpload* GetGLIsoUpload();
void SetGLIsoUpload(CGLIsoUpload* hook);
