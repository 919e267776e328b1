// The target that builds the test programs' precompiled header (GoogleTest's); it holds no code.
