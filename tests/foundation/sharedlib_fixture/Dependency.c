/* A library that the plug-in fixture needs: the SharedLibrary tests put it
   beside the plug-in, which is linked without any run path. */
int vantile_fixture_dependency_twice(int value)
{
    return 2 * value;
}
