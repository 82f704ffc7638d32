// libtarnels.so: the exports and the engine live in tarnels_api and the
// modules it links; the version script (tarnels.map) decides which symbols
// are visible.
