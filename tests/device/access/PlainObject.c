/* A bundle executable with the two entry points and nothing else: unlike the
 * stand-in bundles (C++ code the dynamic linker keeps mapped), it is unmapped
 * when the last handle closes, so every load of it maps the file anew. */
void OpenMacTavro(void* table) { (void)table; }
void CloseMacTavro(void) {}
