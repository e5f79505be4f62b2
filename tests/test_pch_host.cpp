// Hosts the test programs' precompiled headers: compiled as every test is, never run.
