# The login box test stores slow password hashes of its own.
target_link_libraries(test_widgets_user_box PRIVATE crypt)
