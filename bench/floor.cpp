// The benchmark's floor: the I/O a compilation cannot avoid, and nothing else. It reads the
// whole project file and writes a file of the size of the C file the compiler wrote for it,
// so the compiler's time over this one's is what the compilation itself costs.
//
//     floor src.ld dest.c BYTES
//
// Built like the compiler's release (g++ -O2), linked statically so that dynamic loading
// does not blur the smallest sizes.
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: floor src.ld dest.c BYTES\n");
        return 2;
    }
    char *end;
    long long bytes = strtoll(argv[3], &end, 10);
    if (*end || bytes < 0) {
        fprintf(stderr, "floor: BYTES must be a whole number\n");
        return 2;
    }

    FILE *in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    std::vector<char> text;
    char chunk[1 << 16];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, in)) > 0;) text.insert(text.end(), chunk, chunk + n);
    fclose(in);
    if (text.empty()) text.push_back('\n');

    // The output repeats the input, so the bytes written depend on the bytes read.
    FILE *out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        return 1;
    }
    for (long long left = bytes; left > 0;) {
        size_t n = left < (long long)text.size() ? size_t(left) : text.size();
        if (fwrite(text.data(), 1, n, out) != n) break;
        left -= (long long)n;
    }
    if (ferror(out) | (fclose(out) != 0)) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
