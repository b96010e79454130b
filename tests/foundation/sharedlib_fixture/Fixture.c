/* A tiny library for the SharedLibrary tests: one exported function and
   one exported variable. */
int vantile_fixture_answer(void)
{
    return 42;
}

int vantile_fixture_value = 7;
