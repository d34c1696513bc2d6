/* A small library of code, data and thread-local data: a seed for fuzz_elf. */
static int counter;
__thread int perThread;

int ElfSeedStep(int by) {
    counter += by;
    perThread += counter;
    return perThread;
}
