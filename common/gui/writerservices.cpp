/*
 * Hands every caller the same service object, built on first use.
 */
#include "common/gui/writerservices.h"

WriterServices& Writer()
{
    static WriterServices services;
    return services;
}
