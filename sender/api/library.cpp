// libtarnels.so: everything lives in tarnels_internal; the version script
// (tarnels.map) decides which symbols are visible.
