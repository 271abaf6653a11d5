// Compiled only to build the precompiled headers other targets reuse.
