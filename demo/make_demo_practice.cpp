#include <iostream>

#include "MakeDemoPractice.h"

int main(int argc, char **argv)
{
    return demo::MakeDemoPractice(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
