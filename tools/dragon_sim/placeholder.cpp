namespace dragon_sim_placeholder { int unused = 0; }
