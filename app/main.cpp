// The Vantile program: a thin entry over the player library.
extern "C" int VantileMain(int argc, char const *const *argv);

int main(int argc, char **argv) { return VantileMain(argc, argv); }
