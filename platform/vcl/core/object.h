#pragma once
// The root of every class of the layer, forms or not.
#include <string>

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
    // The class name as written in the source ("TFormMakeBlank"), for messages.
    std::string ClassName() const;
};

} // namespace vcl
