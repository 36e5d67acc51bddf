// A library that says which copy of it was loaded: the one beside the program, or one planted
// in the current folder or on PATH (PROBE_VARIANT is set per build).
extern "C" __declspec(dllexport) const char* probe_variant() { return PROBE_VARIANT; }
