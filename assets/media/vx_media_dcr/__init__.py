"""Computations of media rooms, run inside the enclave's Python containers.

One package serves every room kind: `common` holds what every computation
shares (configuration, noise, rounding, errors, logging, timers, the metric
definitions and the models), `spark` and `sqlite` the two engines of the
operations, and one entry module per room kind (`media_insights`,
`audience_builder`, `lookalike`) the functions that kind's run scripts call.
Each room's archive carries the entry of its kind and what it needs."""
