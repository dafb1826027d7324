#pragma once
// Software updates as the settings offer them. The application state only
// holds the service the composition root gives it (none in configurations
// without updates); checking and installing updates arrive with the service.

namespace tovrin {

class UpdateService {
public:
    virtual ~UpdateService() = default;
};

}  // namespace tovrin
