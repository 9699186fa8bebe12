// Placeholder until the worker's entry point lands.
int main() { return 64; }
