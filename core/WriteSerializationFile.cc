/*
 * Instantiates the writer once here for each archive kind declared extern.
 */
#include "core/WriteSerializationFile.hh"

template class WriteSerializationFile<boost::archive::binary_oarchive>;
template class WriteSerializationFile<boost::archive::text_oarchive>;
template class WriteSerializationFile<boost::archive::xml_oarchive>;
