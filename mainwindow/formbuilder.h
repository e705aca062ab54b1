// Builds a window from its definition: components, properties and handler bindings by name.
#pragma once

class TForm1;

namespace mainwindow {

struct FormDefinition;

void BuildForm(TForm1 &form, const FormDefinition &definition);

} // namespace mainwindow
