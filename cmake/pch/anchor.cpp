// The one source of the target that makes a precompiled header; a program needs a main.
int main() { return 0; }
