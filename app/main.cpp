#include "GMProcessMain.h"

int main(int argc, char *argv[])
{
    return gmProcessMain(argc, argv);
}
