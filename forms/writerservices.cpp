/*
 * Keeps the one shared set of callbacks, made on first call.
 */
#include "forms/writerservices.h"

WriterServices& Writer()
{
    static WriterServices services;
    return services;
}
