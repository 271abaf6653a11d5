/* A DLL that no Windows has: the executable beside it must be named by the import check. */
__declspec(dllexport) int kelvora_import_probe(void) { return 7; }
