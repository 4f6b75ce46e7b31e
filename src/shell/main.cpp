// Entry point; replaced by the real one with the command line and front ends.
int main() { return 0; }
