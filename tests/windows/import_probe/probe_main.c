/* Links against the import DLL; exits with 0 when the imported call returns 7. */
__declspec(dllimport) int kelvora_import_probe(void);
int main(void) { return kelvora_import_probe() == 7 ? 0 : 1; }
