# The fuzz targets (fuzz/NAME_fuzz.cpp, corpus in fuzz/corpus/NAME/) and the libraries each needs;
# read by the fuzzing build and by the corpus replay in the regular test suite.
set(KESTRUNE_FUZZ_TARGETS manifest zip_extract news settings imaging authenticode)
set(KESTRUNE_FUZZ_LIBRARIES_manifest kestrune_update)
set(KESTRUNE_FUZZ_LIBRARIES_zip_extract kestrune_update)
set(KESTRUNE_FUZZ_LIBRARIES_news kestrune_news_core)
set(KESTRUNE_FUZZ_LIBRARIES_settings kestrune_integration)
set(KESTRUNE_FUZZ_LIBRARIES_imaging kestrune_imaging)
# Seeded with the signed programs of tests/support/make-authenticode-fixtures, made where it runs.
set(KESTRUNE_FUZZ_LIBRARIES_authenticode kestrune_trust)
