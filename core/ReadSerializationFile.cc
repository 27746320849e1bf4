/*
 * Compiles the reader once for each archive kind the header declares extern.
 */
#include "core/ReadSerializationFile.hh"

template class ReadSerializationFile<boost::archive::binary_iarchive>;
template class ReadSerializationFile<boost::archive::text_iarchive>;
template class ReadSerializationFile<boost::archive::xml_iarchive>;
